<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The German texts of docs/guide.md's status lines. -->
<TS version="2.1" language="de_DE">
<context>
    <name>Sync</name>
    <message>
        <source>%{files} in %{folder} synchronized for %{user}</source>
        <translation>%{files} in %{folder} für %{user} synchronisiert</translation>
    </message>
    <message>
        <source>Documents</source>
        <translation>Dokumente</translation>
    </message>
    <message numerus="yes">
        <source>%n file(s)</source>
        <translation>
            <numerusform>%n Datei</numerusform>
            <numerusform>%n Dateien</numerusform>
        </translation>
    </message>
</context>
</TS>
