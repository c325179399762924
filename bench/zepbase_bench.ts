<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en_US">
<context>
    <name>Settings</name>
    <message>
        <source>Window title</source>
        <comment>main window</comment>
        <translation>Fenstertitel</translation>
    </message>
    <message>
        <source>Window title</source>
        <comment>preview window</comment>
        <translation>Titel der Vorschau</translation>
    </message>
    <message>
        <source>Save changes?</source>
        <comment>dialog</comment>
        <translation>Änderungen speichern?</translation>
    </message>
    <message>
        <source>Printer %1 is not ready</source>
        <comment>status bar</comment>
        <translation>Drucker %1 ist nicht bereit</translation>
    </message>
</context>
<context>
    <name>Toolbar</name>
    <message>
        <source>Zoom in</source>
        <comment>action</comment>
        <translation>Vergrößern</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <comment>action</comment>
        <translation>Verkleinern</translation>
    </message>
</context>
</TS>
