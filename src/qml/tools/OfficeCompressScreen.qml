import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Compactra

// The Word and PowerPoint screens: the picked package, its figures and one button.
DesktopDocShell {
    id: screen

    required property SharedFiguresToolController tool
    required property string placeholder
    required property string compressLabel
    required property string downloadLabel

    signal compress()
    signal download()

    subtitle: tool.hasPick ? tool.fileName : "No file selected"
    actionLabel: "Open File"
    mainButton: mainAction
    resultOffered: tool.hasResult
    actionIcon: "upload_file"

    BusyCircle {
        visible: screen.tool.isLoading
    }

    EmptyToolBody {
        visible: !screen.tool.hasPick
        hint: screen.placeholder
    }

    ToolResultLayout {
        visible: screen.tool.hasPick && !screen.tool.isLoading

        preview: ScrollView {
            anchors.fill: parent
            contentWidth: availableWidth
            clip: true

            Rectangle {
                width: parent.width
                implicitHeight: fileBox.implicitHeight + 32
                radius: AppTheme.cardRadius
                color: AppTheme.surface
                border.color: AppTheme.cardBorder

                ColumnLayout {
                    id: fileBox
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 6

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 4

                        Label {
                            text: "File:"
                            font.pixelSize: 16
                            color: AppTheme.inkOnSurface
                        }
                        Label {
                            objectName: "fileName"
                            Layout.fillWidth: true
                            text: screen.tool.fileName
                            textFormat: Text.PlainText
                            font.pixelSize: 16
                            font.bold: true
                            color: AppTheme.inkOnSurface
                            elide: Text.ElideMiddle
                        }
                    }
                    Label {
                        objectName: "originalSizeLine"
                        text: "Original Size: " + screen.tool.originalSizeText
                        font.pixelSize: 13
                        color: AppTheme.inkOnSurfaceVariant
                    }
                }
            }
        }

        SizeMetrics {
            Layout.fillWidth: true
            originalText: screen.tool.originalSizeText
            compressedText: screen.tool.compressedSizeText
            amountText: screen.tool.compressionAmountText
            hasResult: screen.tool.hasResult
        }

        FilledButton {
            id: mainAction

            objectName: "mainButton"
            Layout.fillWidth: true
            text: screen.tool.hasResult ? screen.downloadLabel : screen.compressLabel
            onClicked: screen.tool.hasResult ? screen.download() : screen.compress()
        }
    }
}
