import QtQuick
import QtQuick.Layouts
import Compactra

DesktopDocShell {
    id: screen

    required property ZipController controller

    title: "ZIP Compression"
    subtitle: controller.hasPick ? controller.fileName : "No ZIP selected"
    actionLabel: "Open ZIP"
    mainButton: mainAction
    resultOffered: controller.hasResult
    actionIcon: "upload_file"
    onAction: controller.pickZip()
    dropTarget: controller

    BusyCircle {
        visible: screen.controller.isLoading
    }

    EmptyToolBody {
        visible: !screen.controller.hasPick
        hint: "Choose a ZIP file to optimize."
    }

    ToolResultLayout {
        visible: screen.controller.hasPick && !screen.controller.isLoading

        preview: FileListView {
            objectName: "fileList"
            anchors.fill: parent
            files: screen.controller.files
            Accessible.name: "Files in the archive"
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
            text: screen.controller.hasResult ? "Download ZIP" : "Compress ZIP"
            onClicked: screen.controller.hasResult ? screen.controller.downloadZip() : screen.controller.compressZip()
        }
    }
}
