<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Settings</name>
    <message>
        <source>Account settings</source>
        <translation>Kontoeinstellungen</translation>
    </message>
    <message>
        <source>%{title}: signed in as %{user}</source>
        <comment>status line</comment>
        <translation>%{title}: angemeldet als %{user}</translation>
    </message>
</context>
</TS>
