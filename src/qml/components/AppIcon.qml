import QtQuick
import QtQuick.Controls.Basic
import Compactra

// A Material icon by its name, drawn from the icon font's ligatures. The ligature's
// word ("arrow_back") is no text for a screen reader: whatever shows the icon names it.
Label {
    property string name
    property int size: 24

    Accessible.ignored: true
    text: name
    font.family: AppTheme.iconFontFamily
    font.pixelSize: size
    font.letterSpacing: 0
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
