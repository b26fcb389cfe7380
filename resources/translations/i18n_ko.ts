<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>HolmvarenApp</name>
    <message>
        <source>language</source>
        <translation>한국어</translation>
    </message>
</context>
</TS>
