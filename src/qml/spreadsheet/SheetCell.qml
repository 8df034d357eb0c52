import QtQuick
import Compactra

// One cell of the spreadsheet preview: a header cell (corner, letters, numbers) in
// grey bold, or a data cell in black, bold and centred in the file's first row. A
// cell whose row is still being read from the file shows an ellipsis in grey.
Rectangle {
    id: cell

    objectName: "sheetCell"
    required property string display
    required property bool header
    required property bool heading
    required property bool loading
    required property int row
    required property int column
    readonly property bool isHeader: header

    implicitWidth: 40
    implicitHeight: 20
    color: isHeader ? AppTheme.surfaceContainerHighest : AppTheme.surface

    ScaledLabel {
        objectName: "cellText"
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        text: cell.loading ? "\u2026" : cell.display
        textFormat: Text.PlainText
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: cell.isHeader || cell.heading ? Text.AlignHCenter : Text.AlignLeft
        font: cell.isHeader ? AppTextStyles.sheetHeader : cell.heading ? AppTextStyles.sheetHeading : AppTextStyles.sheetCell
        color: cell.isHeader || cell.loading ? AppTheme.figureLabel : AppTheme.inkOnBackground
    }

    // Every cell draws the line at its left and at its top, and the last row and the
    // last column the table's outer lines, so that each line is drawn once at its width
    // instead of twice by the cells on both sides. A cell's lines lie on its own
    // background, where no later cell can cover them.
    GridLine {
        height: parent.height
    }
    GridLine {
        width: parent.width
    }
    GridLine {
        anchors.right: parent.right
        visible: cell.column === cell.TableView.view.columns - 1
        height: parent.height
    }
    GridLine {
        anchors.bottom: parent.bottom
        visible: cell.row === cell.TableView.view.rows - 1
        width: parent.width
    }

    component GridLine: Rectangle {
        width: 0.5
        height: 0.5
        color: "#FF9E9E9E"
        // Drawn as half a pixel's cover; without it the line is snapped to a whole pixel.
        antialiasing: true
    }
}
