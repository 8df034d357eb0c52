import QtQuick
import QtQuick.Controls.Basic
import Compactra

// A Material icon by its name, drawn from the icon font's ligatures.
Label {
    property string name
    property int size: 24

    text: name
    font.family: AppTheme.iconFontFamily
    font.pixelSize: size
    font.letterSpacing: 0
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
