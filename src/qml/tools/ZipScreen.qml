import QtQuick
import QtQuick.Controls.Basic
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

    // Busy: the share of entries or pictures done once their count is known.
    ProgressBar {
        objectName: "busyProgress"
        anchors.centerIn: parent
        width: Math.min(parent.width, 320)
        visible: screen.controller.isLoading
        indeterminate: screen.controller.progress < 0
        value: Math.max(0, screen.controller.progress)
    }

    EmptyToolBody {
        visible: !screen.controller.hasPick
        hint: "Choose a ZIP file to optimize."
    }

    ColumnLayout {
        anchors.fill: parent
        visible: screen.controller.hasPick && !screen.controller.isLoading
        spacing: 16

        FileListView {
            objectName: "fileList"
            Layout.fillWidth: true
            Layout.fillHeight: true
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
