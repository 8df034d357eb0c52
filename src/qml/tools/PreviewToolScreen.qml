import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Compactra

// The Image and PDF screens: a preview of the file, its figures, and one button that
// first compresses and then downloads, with a progress bar in the button's place
// while busy.
DesktopDocShell {
    id: screen

    required property FileToolController tool
    required property string hint
    required property string previewFile
    required property string originalText
    required property string compressedText
    required property string amountText
    required property string progressName
    property color compressedColor: AppTheme.figureCompressed

    signal compress()
    signal download()

    actionLabel: "Choose File"
    mainButton: mainAction
    resultOffered: tool.hasResult
    actionIcon: "upload_file"
    dropTarget: tool

    EmptyToolBody {
        visible: !screen.tool.hasPick
        hint: screen.hint
    }

    ToolResultLayout {
        visible: screen.tool.hasPick

        preview: Rectangle {
            anchors.fill: parent
            radius: AppTheme.cardRadius
            color: AppTheme.surface
            border.color: AppTheme.cardBorder
            clip: true

            FilePreview {
                anchors.fill: parent
                anchors.margins: 12
                path: screen.previewFile
            }
        }

        SizeMetrics {
            Layout.fillWidth: true
            originalText: screen.originalText
            compressedText: screen.compressedText
            amountText: screen.amountText
            hasResult: screen.tool.hasResult
            compressedColor: screen.compressedColor
        }

        // The bar takes the button's place at the button's height, so that
        // nothing above moves (and the preview is not decoded again).
        Item {
            Layout.fillWidth: true
            implicitHeight: mainAction.implicitHeight

            // The share done once the job can count it (the PDF tool's pages); moving until then.
            ProgressBar {
                objectName: "progressBar"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: screen.tool.isLoading
                indeterminate: screen.tool.progress < 0
                value: Math.max(0, screen.tool.progress)
                palette.dark: AppTheme.progressIndicator
                palette.midlight: AppTheme.progressTrack
                Accessible.name: screen.progressName
            }

            FilledButton {
                id: mainAction

                objectName: "mainButton"
                anchors.fill: parent
                visible: !screen.tool.isLoading
                text: screen.tool.hasResult ? "Download" : "Compress Now"
                onClicked: screen.tool.hasResult ? screen.download() : screen.compress()
            }
        }
    }
}
