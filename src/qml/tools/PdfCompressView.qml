import QtQuick
import Compactra

PreviewToolScreen {
    required property PdfCompressController controller

    tool: controller
    title: "PDF Compression"
    subtitle: controller.hasPick ? controller.pickedFileName : "No PDF selected"
    hint: "Choose a PDF to start compression."
    previewFile: controller.previewFile
    originalText: controller.originalSizeText
    compressedText: controller.compressedSizeText
    amountText: controller.compressionAmountText
    compressedColor: AppTheme.figureValue
    progressName: "Pages rendered"

    onAction: controller.pickPdf()

    onCompress: controller.compressPdf()
    onDownload: controller.savePdf()
}
