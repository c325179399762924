<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The German texts of docs/translations.md, compiled into data/translations/de/ and
     into the test as the resource :/i18n/translations/de/notes.qm. -->
<TS version="2.1" language="de">
<context>
    <name>Notes</name>
    <message>
        <source>Account settings</source>
        <translation>Kontoeinstellungen</translation>
    </message>
    <message>
        <source>Open</source>
        <comment>verb</comment>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>%{title}: signed in as %{user}</source>
        <translation>%{title}: angemeldet als %{user}</translation>
    </message>
    <message numerus="yes">
        <source>%n note(s)</source>
        <translation>
            <numerusform>%n Notiz</numerusform>
            <numerusform>%n Notizen</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Defaults</name>
    <message>
        <source>Untitled</source>
        <translation>Ohne Titel</translation>
    </message>
</context>
</TS>
