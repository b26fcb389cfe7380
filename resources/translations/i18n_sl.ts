<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="sl_SI">
<context>
    <name>HolmvarenApp</name>
    <message>
        <source>language</source>
        <translation>Slovenščina</translation>
    </message>
</context>
</TS>
