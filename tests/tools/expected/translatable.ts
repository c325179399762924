<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1">
<context>
    <name>Settings</name>
    <message>
        <location filename="inputs/translatable.txt:again"/>
        <location filename="inputs/translatable.txt:title"/>
        <source>Account settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="inputs/translatable.txt:markup"/>
        <source>&lt;b&gt;Fish &amp; &quot;chips&quot;&lt;/b&gt;</source>
        <comment>it&apos;s</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Café</name>
    <message>
        <location filename="inputs/translatable.txt:cafe"/>
        <source>Café au lait</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Menu</name>
    <message>
        <location filename="inputs/translatable.txt:menu.bell"/>
        <source>Ring<byte value="x7"/>!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="inputs/translatable.txt:menu.close"/>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="inputs/translatable.txt:menu.open"/>
        <source>Open</source>
        <comment>verb</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="inputs/translatable.txt:menu.tab"/>
        <source>Tab	here</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
