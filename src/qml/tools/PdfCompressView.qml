import QtQuick
import Compactra

PreviewToolScreen {
    id: view

    required property PdfCompressController controller
    // Counts the frames the window draws. The saving is read from the files' lengths
    // on disk, so it is read again at each frame to follow files changed meanwhile.
    property int frames: 0

    tool: controller
    title: "PDF Compression"
    subtitle: controller.hasPick ? controller.pickedFileName : "No PDF selected"
    hint: "Choose a PDF to start compression."
    previewFile: controller.previewFile
    originalText: controller.originalSizeText
    compressedText: controller.compressedSizeText
    amountText: frames >= 0 ? controller.compressionAmountText : ""
    compressedColor: AppTheme.black
    progressName: "Pages rendered"

    onAction: controller.pickPdf()

    onCompress: controller.compressPdf()
    onDownload: controller.savePdf()

    Connections {
        target: view.Window.window

        function onAfterAnimating() { ++view.frames }
    }
}
