import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Compactra

DesktopDocShell {
    id: screen

    required property ImageCompressController controller

    title: "Image Compression"
    subtitle: controller.hasPick ? controller.pickedFileName : "No image selected"
    actionLabel: "Choose File"
    mainButton: mainAction
    resultOffered: controller.hasResult
    actionIcon: "upload_file"
    onAction: controller.pickImage()
    onDropped: (url) => controller.pickDropped(url)

    EmptyToolBody {
        visible: !screen.controller.hasPick
        hint: "Choose an image to start compression."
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
                path: screen.controller.hasResult ? screen.controller.resultFile : screen.controller.pickedFile
            }
        }

        SizeMetrics {
            Layout.fillWidth: true
            originalText: screen.controller.formatFileSize(screen.controller.originalSize)
            compressedText: screen.controller.formatFileSize(screen.controller.compressedSize)
            amountText: screen.controller.savedPercentText
            hasResult: screen.controller.hasResult
        }

        // The bar takes the button's place at the button's height, so that
        // nothing above moves (and the preview is not decoded again).
        Item {
            Layout.fillWidth: true
            implicitHeight: mainAction.implicitHeight

            ProgressBar {
                objectName: "progressBar"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: screen.controller.isLoading
                indeterminate: true
            }

            FilledButton {
                id: mainAction
                objectName: "mainButton"
                anchors.fill: parent
                visible: !screen.controller.isLoading
                text: screen.controller.hasResult ? "Download" : "Compress Now"
                onClicked: screen.controller.hasResult ? screen.controller.downloadImage() : screen.controller.compressImage()
            }
        }
    }
}
