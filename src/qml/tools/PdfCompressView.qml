import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Compactra

DesktopDocShell {
    id: screen

    required property PdfCompressController controller

    title: "PDF Compression"
    subtitle: controller.hasPick ? controller.pickedFileName : "No PDF selected"
    actionLabel: "Choose File"
    mainButton: mainAction
    resultOffered: controller.hasResult
    actionIcon: "upload_file"
    onAction: controller.pickPdf()
    onDropped: (url) => controller.pickDropped(url)

    EmptyToolBody {
        visible: !screen.controller.hasPick
        hint: "Choose a PDF to start compression."
    }

    ToolResultLayout {
        visible: screen.controller.hasPick

        preview: Rectangle {
            anchors.fill: parent
            radius: AppTheme.cardRadius
            color: AppTheme.surface
            border.color: AppTheme.cardBorder
            clip: true

            FilePreview {
                anchors.fill: parent
                anchors.margins: 12
                path: screen.controller.previewFile
            }
        }

        SizeMetrics {
            Layout.fillWidth: true
            originalText: screen.controller.originalSizeText
            compressedText: screen.controller.compressedSizeText
            amountText: screen.controller.compressionAmountText
            hasResult: screen.controller.compressedSizeText.length > 0
            compressedColor: AppTheme.figureValue
        }

        // The bar takes the button's place at the button's height, so that
        // nothing above moves.
        Item {
            Layout.fillWidth: true
            implicitHeight: mainAction.implicitHeight

            // Pages done once the page count is known; moving until then.
            ProgressBar {
                objectName: "progressBar"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: screen.controller.isLoading
                indeterminate: screen.controller.progress < 0
                value: Math.max(0, screen.controller.progress)
                Accessible.name: "Pages rendered"
            }

            FilledButton {
                id: mainAction

                objectName: "mainButton"
                anchors.fill: parent
                visible: !screen.controller.isLoading
                text: screen.controller.hasResult ? "Download" : "Compress Now"
                onClicked: screen.controller.hasResult ? screen.controller.savePdf() : screen.controller.compressPdf()
            }
        }
    }
}
