<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="cs_CZ">
<context>
    <name>HolmvarenApp</name>
    <message>
        <source>language</source>
        <translation>Čeština</translation>
    </message>
</context>
</TS>
