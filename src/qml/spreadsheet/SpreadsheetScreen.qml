import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Compactra

// The screen the CSV and Excel tools share: the picked file's cells in a table with
// column letters and row numbers, the size figures, and one button that first
// compresses and then saves.
DesktopDocShell {
    id: screen

    required property string placeholder
    required property int stage
    required property SheetTableModel table
    required property string originalSizeText
    required property string compressedSizeText
    required property string amountText
    readonly property bool isLoading: stage === FileToolController.Busy
    readonly property bool hasFile: stage !== FileToolController.Empty
    readonly property bool hasResult: stage === FileToolController.Done
    // The first rows show while the rest of a large file is still read.
    readonly property bool isReading: stage === FileToolController.Reading

    signal compress()
    signal save()

    actionLabel: "Pick File"
    mainButton: mainAction
    resultOffered: hasResult

    BusyCircle {
        visible: screen.isLoading
    }

    EmptyToolBody {
        visible: !screen.isLoading && !screen.hasFile
        hint: screen.placeholder
    }

    ToolResultLayout {
        visible: !screen.isLoading && screen.hasFile

        preview: Rectangle {
            anchors.fill: parent
            color: AppTheme.surface
            clip: true

            // The ring of keyboard focus, over the cells.
            Rectangle {
                anchors.fill: parent
                z: 1
                visible: grid.activeFocus
                color: "transparent"
                border.width: 2
                border.color: AppTheme.primary
            }

            TableView {
                id: grid

                objectName: "sheetTable"
                anchors.fill: parent
                model: screen.table
                boundsBehavior: Flickable.StopAtBounds
                activeFocusOnTab: true
                Accessible.role: Accessible.Table
                Accessible.name: "Cells of the file"
                columnWidthProvider: function (column) {
                    const natural = naturalWidth(column)
                    // The table is at least as wide as the view: the last column takes the rest.
                    if (column === columns - 1) {
                        let used = 0
                        for (let c = 0; c < columns - 1; ++c)
                            used += naturalWidth(c)
                        return Math.max(natural, width - used)
                    }
                    return natural
                }
                rowHeightProvider: function () { return Math.round(rowMetrics.height) + 8 }
                delegate: SheetCell { }

                // Each column is as wide as its widest cell as drawn; the table names the
                // few cells that may be widest, so a resize measures only those.
                function naturalWidth(column: int): real {
                    headerMeasure.text = screen.table.headerText(column)
                    headingMeasure.text = screen.table.headingText(column)
                    let widest = Math.max(headerMeasure.implicitWidth, headingMeasure.implicitWidth)
                    for (const text of screen.table.cellCandidates(column)) {
                        cellMeasure.text = text
                        widest = Math.max(widest, cellMeasure.implicitWidth)
                    }
                    return Math.ceil(widest) + 16
                }

                // Scrolls as a spreadsheet does: a row or column per arrow, a view per
                // page key, Home and End to the first and last column, with Ctrl to the
                // top-left and bottom-right corners.
                function scrollBy(key: int, withCtrl: bool): bool {
                    // The table's extent is an estimate until every column has been
                    // measured: the ends are reached by their cells, not by the extent.
                    if (key === Qt.Key_Home || key === Qt.Key_End) {
                        const first = key === Qt.Key_Home
                        positionViewAtColumn(first ? 0 : columns - 1, TableView.Contain)
                        if (withCtrl)
                            positionViewAtRow(first ? 0 : rows - 1, TableView.Contain)
                        return true
                    }
                    const step = rowHeightProvider(0)
                    let x = contentX
                    let y = contentY
                    switch (key) {
                    case Qt.Key_Up: y -= step; break
                    case Qt.Key_Down: y += step; break
                    case Qt.Key_Left: x -= step * 3; break
                    case Qt.Key_Right: x += step * 3; break
                    case Qt.Key_PageUp: y -= height - step; break
                    case Qt.Key_PageDown: y += height - step; break
                    default: return false
                    }
                    contentX = Math.min(Math.max(x, 0), Math.max(0, contentWidth - width))
                    contentY = Math.min(Math.max(y, 0), Math.max(0, contentHeight - height))
                    return true
                }

                onWidthChanged: forceLayout()
                Keys.onPressed: (event) => {
                    event.accepted = scrollBy(event.key, (event.modifiers & Qt.ControlModifier) !== 0)
                }

                Connections {
                    target: screen.table

                    function onWidthsChanged() { grid.forceLayout() }
                }

                ScrollBar.vertical: ScrollBar { }
                ScrollBar.horizontal: ScrollBar { }
            }

            // Labels laid out as the cells lay theirs out, never shown: a width
            // measured here is the width a cell's label needs.
            Label {
                id: headerMeasure

                visible: false
                textFormat: Text.PlainText
                font: AppTextStyles.sheetHeader
            }
            Label {
                id: headingMeasure

                visible: false
                textFormat: Text.PlainText
                font: AppTextStyles.sheetHeading
            }
            FontMetrics {
                id: rowMetrics

                font: AppTextStyles.sheetHeading
            }
            Label {
                id: cellMeasure

                visible: false
                textFormat: Text.PlainText
                font: AppTextStyles.sheetCell
            }
        }

        SizeMetrics {
            Layout.fillWidth: true
            originalText: screen.originalSizeText
            compressedText: screen.compressedSizeText
            amountText: screen.amountText
            hasResult: screen.hasResult
            compressedColor: AppTheme.figureValue
            labelFont: AppTextStyles.sheetSizeRow
            labelLineHeight: 1
            valueFont: AppTextStyles.sheetSizeRow
        }

        FilledButton {
            id: mainAction

            objectName: "mainButton"
            Layout.fillWidth: true
            text: screen.hasResult ? "Save Compressed File" : "Compress"
            enabled: !screen.isReading
            onClicked: screen.hasResult ? screen.save() : screen.compress()
        }
    }
}
