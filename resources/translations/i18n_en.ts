<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>HolmvarenApp</name>
    <message>
        <source>error_occured</source>
        <translation>An error occurred</translation>
    </message>
    <message>
        <source>language</source>
        <translation>English</translation>
    </message>
    <message>
        <source>script_mode_unavailable</source>
        <translation>Script mode is not available in this build.</translation>
    </message>
</context>
</TS>
