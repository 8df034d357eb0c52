import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Compactra

DesktopDocShell {
    id: screen

    required property TxtController controller

    title: "Text Compression"
    subtitle: controller.hasPick ? controller.fileName : "No file selected"
    actionLabel: "Open File"
    mainButton: mainAction
    resultOffered: controller.hasResult
    onAction: controller.pickTxt()
    dropTarget: controller

    BusyCircle {
        visible: screen.controller.isLoading
    }

    EmptyToolBody {
        visible: !screen.controller.hasPick
        hint: "Select a TXT file to compact whitespace."
    }

    ToolResultLayout {
        visible: screen.controller.hasPick && !screen.controller.isLoading

        preview: Rectangle {
            anchors.fill: parent
            radius: AppTheme.cardRadius
            color: AppTheme.surface
            border.color: AppTheme.cardBorder

            ScrollView {
                anchors.fill: parent
                anchors.margins: 12
                clip: true

                Label {
                    objectName: "previewText"
                    width: parent.width
                    text: screen.controller.previewText
                    font.pixelSize: 12
                    color: AppTheme.inkOnSurface
                    wrapMode: Text.WrapAnywhere
                    textFormat: Text.PlainText
                }
            }
        }

        SizeMetrics {
            Layout.fillWidth: true
            originalText: screen.controller.originalSizeText
            compressedText: screen.controller.compressedSizeText
            amountText: screen.controller.compressionAmountText
            hasResult: screen.controller.hasResult
        }

        FilledButton {
            id: mainAction

            objectName: "mainButton"
            Layout.fillWidth: true
            text: screen.controller.hasResult ? "Download Text File" : "Compact Text"
            onClicked: screen.controller.hasResult ? screen.controller.downloadTxt() : screen.controller.compressTxt()
        }
    }
}
