<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="hr_HR">
<context>
    <name>HolmvarenApp</name>
    <message>
        <source>language</source>
        <translation>Hrvatski</translation>
    </message>
</context>
</TS>
