<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>HolmvarenGeometryData</name>
    <message>
        <source>default_layer_name</source>
        <translation>Default</translation>
    </message>
</context>
</TS>
