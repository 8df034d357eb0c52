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

            TableView {
                id: grid

                objectName: "sheetTable"
                anchors.fill: parent
                model: screen.table
                boundsBehavior: Flickable.StopAtBounds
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

                onWidthChanged: forceLayout()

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
            objectName: "mainButton"
            Layout.fillWidth: true
            text: screen.hasResult ? "Save Compressed File" : "Compress"
            enabled: !screen.isReading
            onClicked: screen.hasResult ? screen.save() : screen.compress()
        }
    }
}
