import QtQml 2.12
import Editor 1.0

// Bindings to the properties of the generated class (the singleton EditorSettings)
// and to the same settings through a ZEPSettingsPropertyMap (the context property
// "values"). Both follow every change, wherever it is made.
QtObject {
    property string summary: "window " + EditorSettings.windowWidth + " x " + EditorSettings.windowHeight
                             + ", theme " + EditorSettings.theme + ", font size " + values.font.size

    function useDarkTheme() {
        EditorSettings.theme = "dark"
    }
}
