import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Compactra

DesktopDocShell {
    id: screen

    required property FolderController controller

    title: "Folder Compression"
    subtitle: controller.hasPick ? "Items: " + controller.files.count : "No folder selected"
    actionLabel: "Pick Folder"
    mainButton: mainAction
    resultOffered: controller.hasResult
    actionIcon: "folder_open"
    actionIconOutlined: false
    onAction: controller.pickFolder()
    dropTarget: controller

    BusyCircle {
        visible: screen.controller.isLoading
    }

    EmptyToolBody {
        visible: !screen.controller.hasPick
        hint: "Select a folder to compress."
    }

    ToolResultLayout {
        visible: screen.controller.hasPick && !screen.controller.isLoading

        // The folder's name heads the list and scrolls away with it. Blank when the
        // folder lists nothing.
        preview: FileListView {
            objectName: "fileList"
            anchors.fill: parent
            visible: screen.controller.files.count > 0
            files: screen.controller.files
            heading: "Folder: " + screen.controller.folderName
            Accessible.name: "Contents of the folder"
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
            text: screen.controller.hasResult ? "Download Zip" : "Compress Folder"
            onClicked: screen.controller.hasResult ? screen.controller.downloadCompressedFolder() : screen.controller.compressFolder()
        }
    }
}
