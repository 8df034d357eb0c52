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
    required property SheetToolController sheet
    readonly property SheetTableModel table: sheet.tableRows

    signal compress()
    signal save()

    actionLabel: "Pick File"
    mainButton: mainAction
    resultOffered: sheet.hasResult

    BusyCircle {
        visible: screen.sheet.isLoading
    }

    EmptyToolBody {
        visible: !screen.sheet.isLoading && !screen.sheet.hasPick
        hint: screen.placeholder
    }

    ToolResultLayout {
        visible: !screen.sheet.isLoading && screen.sheet.hasPick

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

                // Rows are laid out in the model's window of the sheet; this is where the
                // view's content starts in the whole sheet, as if every row were laid out.
                readonly property real rowHeight: Math.round(rowMetrics.height * headingSample.factor) + 8
                readonly property real sheetY: screen.table.firstRow * rowHeight + contentY
                // While the view moves itself to where the scroll bar asks.
                property bool following: false
                // The pixels of an em of each face as the cells draw it.
                readonly property real headerEm: headerSample.implicitWidth / screen.table.emsOf(headerSample.font, headerSample.text)
                readonly property real headingEm: headingSample.implicitWidth / screen.table.emsOf(headingSample.font, headingSample.text)
                readonly property real cellEm: cellSample.implicitWidth / screen.table.emsOf(cellSample.font, cellSample.text)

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
                rowHeightProvider: function () { return rowHeight }
                delegate: SheetCell { }

                // Each column is as wide as its widest cell as drawn.
                function naturalWidth(column: int): real {
                    return screen.table.columnWidth(column, AppTextStyles.sheetHeader, headerEm, headingEm, cellEm)
                }

                function clampedY(y: real): real {
                    return Math.min(Math.max(y, 0), Math.max(0, contentHeight - height))
                }

                // Moves the window so that the rows in view lie well inside it again.
                function recentre() {
                    const moved = screen.table.moveWindowTo(screen.table.firstRow + Math.floor(contentY / rowHeight))
                    if (moved !== 0)
                        contentY -= moved * rowHeight
                }

                // Shows the sheet from `y`, counted as if every row were laid out, on a
                // whole pixel so that text and lines stay crisp.
                function showSheetY(y: real) {
                    following = true
                    screen.table.moveWindowTo(Math.floor(y / rowHeight))
                    contentY = clampedY(Math.round(y - screen.table.firstRow * rowHeight))
                    following = false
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
                        if (withCtrl) {
                            screen.table.moveWindowTo(first ? 0 : screen.table.sheetRows - 1)
                            positionViewAtRow(first ? 0 : rows - 1, TableView.Contain)
                        }
                        return true
                    }
                    const step = rowHeight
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
                    contentY = clampedY(y)
                    recentre()
                    return true
                }

                onWidthChanged: forceLayout()
                onCellEmChanged: forceLayout()
                onMovementEnded: recentre()
                Keys.onPressed: (event) => {
                    event.accepted = scrollBy(event.key, (event.modifiers & Qt.ControlModifier) !== 0)
                }

                Connections {
                    target: screen.table

                    function onWidthsChanged() { grid.forceLayout() }
                }

                ScrollBar.horizontal: ScrollBar { }
            }

            // The whole sheet's scroll bar: it measures the sheet, not the model's window.
            ScrollBar {
                id: sheetScroller

                readonly property real sheetHeight: screen.table.sheetRows * grid.rowHeight

                objectName: "sheetScroller"
                Accessible.name: "Rows of the file"
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                orientation: Qt.Vertical
                active: hovered || pressed || grid.moving
                minimumSize: 0.04
                size: sheetHeight > 0 ? Math.min(1, grid.height / sheetHeight) : 1
                position: sheetHeight > 0 ? grid.sheetY / sheetHeight : 0
                // Moved by the user (a drag, or the wheel over the bar); the binding's
                // own changes come back to the same place.
                onPositionChanged: {
                    if ((pressed || hovered) && !grid.following)
                        grid.showSheetY(position * sheetHeight)
                }
            }

            FontMetrics {
                id: rowMetrics

                font: AppTextStyles.sheetHeading
            }

            // Labels laid out as the cells lay theirs out, never shown: digits, which no
            // kerning moves, to find how wide an em of each face draws.
            ScaledLabel {
                id: headerSample

                visible: false
                textFormat: Text.PlainText
                text: "00000000000000000000"
                font: AppTextStyles.sheetHeader
            }
            ScaledLabel {
                id: headingSample

                visible: false
                textFormat: Text.PlainText
                text: headerSample.text
                font: AppTextStyles.sheetHeading
            }
            ScaledLabel {
                id: cellSample

                visible: false
                textFormat: Text.PlainText
                text: headerSample.text
                font: AppTextStyles.sheetCell
            }
        }

        SizeMetrics {
            Layout.fillWidth: true
            originalText: screen.sheet.originalSizeText
            compressedText: screen.sheet.compressedSizeText
            amountText: screen.sheet.compressionAmountText
            hasResult: screen.sheet.hasResult
            compressedColor: AppTheme.figureValue
            labelFont: AppTextStyles.sheetSizeRow
            labelLineHeight: 1
            labelScaled: true
            valueFont: AppTextStyles.sheetSizeRow
        }

        FilledButton {
            id: mainAction

            objectName: "mainButton"
            Layout.fillWidth: true
            // While the rest of the file is read, the button says why it waits.
            text: screen.sheet.isReading ? screen.sheet.readingText : screen.sheet.hasResult ? "Save Compressed File" : "Compress"
            enabled: !screen.sheet.isReading
            onClicked: screen.sheet.hasResult ? screen.save() : screen.compress()
        }
    }
}
