<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>CoordinateSystems</name>
    <message>
        <source>local_coordinate_system</source>
        <translation>Local coordinate system</translation>
    </message>
</context>
<context>
    <name>CrsUtils</name>
    <message>
        <source>name_not_available</source>
        <translation>name not available</translation>
    </message>
</context>
</TS>
