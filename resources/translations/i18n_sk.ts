<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="sk_SK">
<context>
    <name>HolmvarenApp</name>
    <message>
        <source>language</source>
        <translation>Slovenčina</translation>
    </message>
</context>
</TS>
