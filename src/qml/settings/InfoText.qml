import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Compactra

// A text of the information screens, which are set in their own family.
Label {
    Layout.fillWidth: true
    font.family: AppTheme.infoFontFamily
    font.pixelSize: 14
    color: AppTheme.inkOnSurfaceVariant
    wrapMode: Text.Wrap
}
