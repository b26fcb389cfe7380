<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="sr_RS">
<context>
    <name>HolmvarenApp</name>
    <message>
        <source>language</source>
        <translation>Srpski</translation>
    </message>
</context>
</TS>
