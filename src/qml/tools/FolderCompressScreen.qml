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

        // Blank when the folder lists nothing.
        preview: ColumnLayout {
            anchors.fill: parent
            spacing: 8

            Rectangle {
                Layout.fillWidth: true
                Layout.rightMargin: 12
                visible: screen.controller.files.count > 0
                implicitHeight: folderLabel.implicitHeight + 24
                radius: AppTheme.cardRadius
                color: AppTheme.surface
                border.color: AppTheme.outlineVariant

                Label {
                    id: folderLabel

                    objectName: "folderName"
                    anchors.fill: parent
                    anchors.margins: 12
                    text: "Folder: " + screen.controller.folderName
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    font.pixelSize: 16
                    font.bold: true
                    color: AppTheme.inkOnSurface
                }
            }

            FileListView {
                objectName: "fileList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: screen.controller.files.count > 0
                files: screen.controller.files
                Accessible.name: "Contents of the folder"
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
            text: screen.controller.hasResult ? "Download Zip" : "Compress Folder"
            onClicked: screen.controller.hasResult ? screen.controller.downloadCompressedFolder() : screen.controller.compressFolder()
        }
    }
}
