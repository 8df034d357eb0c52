import QtQuick
import QtQuick.Controls.Basic
import Compactra

// One cell of the spreadsheet preview: a header cell (corner, letters, numbers) in
// grey bold, or a data cell in black, bold and centred in the file's first row.
Rectangle {
    objectName: "sheetCell"
    required property string display
    required property bool header
    required property bool heading
    readonly property bool isHeader: header

    implicitWidth: 40
    implicitHeight: 20
    color: isHeader ? "#FFF1F5F9" : AppTheme.surface
    border.color: "#FF9E9E9E"
    border.width: 0.5

    Label {
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        text: parent.display
        textFormat: Text.PlainText
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: parent.isHeader || parent.heading ? Text.AlignHCenter : Text.AlignLeft
        font.family: AppTheme.fontFamily
        font.pixelSize: Math.max(1, Math.round((parent.isHeader ? 7 : 8) * DesignScaler.factor))
        font.letterSpacing: 0
        font.weight: parent.isHeader || parent.heading ? Font.Bold : Font.Normal
        color: parent.isHeader ? "#8A000000" : "#FF000000"
    }
}
