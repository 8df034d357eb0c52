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
            border.color: "#FF9E9E9E"
            border.width: 0.5
            clip: true

            TableView {
                id: grid

                objectName: "sheetTable"
                anchors.fill: parent
                anchors.margins: 0.5
                model: screen.table
                boundsBehavior: Flickable.StopAtBounds
                columnWidthProvider: function (column) {
                    metrics.text = screen.table.widestText(column)
                    const natural = Math.ceil(metrics.advanceWidth) + 16
                    // The table is at least as wide as the view: the last column takes the rest.
                    if (column === columns - 1) {
                        let used = 0
                        for (let c = 0; c < columns - 1; ++c)
                            used += grid.naturalWidth(c)
                        return Math.max(natural, grid.width - used)
                    }
                    return natural
                }
                rowHeightProvider: function () { return Math.round(metrics.height) + 8 }
                delegate: SheetCell { }

                function naturalWidth(column) {
                    metrics.text = screen.table.widestText(column)
                    return Math.ceil(metrics.advanceWidth) + 16
                }

                onWidthChanged: forceLayout()

                ScrollBar.vertical: ScrollBar { }
                ScrollBar.horizontal: ScrollBar { }

                TextMetrics {
                    id: metrics

                    font.family: AppTheme.fontFamily
                    font.pixelSize: Math.max(1, Math.round(8 * DesignScaler.factor))
                    font.weight: Font.Bold
                }
            }
        }

        DesktopMetricsCard {
            Layout.fillWidth: true

            SheetSizeRow {
                objectName: "originalSizeRow"
                label: "Original Size"
                value: screen.originalSizeText
            }
            SheetDivider {
                visible: screen.hasResult
            }
            SheetSizeRow {
                objectName: "compressedSizeRow"
                visible: screen.hasResult
                label: "Compressed Size"
                value: screen.compressedSizeText
            }
            SheetDivider {
                visible: screen.hasResult
            }
            SheetSizeRow {
                objectName: "compressionAmountRow"
                visible: screen.hasResult
                label: "Compression Amount"
                value: screen.amountText
                valueColor: "#FF4CAF50"
            }
        }

        FilledButton {
            objectName: "mainButton"
            Layout.fillWidth: true
            text: screen.hasResult ? "Save Compressed File" : "Compress"
            onClicked: screen.hasResult ? screen.save() : screen.compress()
        }
    }

    component SheetDivider: Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: (AppTheme.dividerSpace - 1) / 2
        Layout.bottomMargin: (AppTheme.dividerSpace - 1) / 2
        implicitHeight: 1
        color: AppTheme.dividerColor
    }
}
