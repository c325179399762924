<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Notes</name>
    <message>
        <location filename="../texts.cpp" line="7"/>
        <source>Account settings</source>
        <translation>Kontoeinstellungen</translation>
    </message>
    <message>
        <source>Gone</source>
        <translation>Weg</translation>
    </message>
</context>
<context>
    <name>Defaults</name>
    <message>
        <source>Data text</source>
        <translation>Datentext</translation>
    </message>
</context>
</TS>
