import QtQuick
import Compactra

PreviewToolScreen {
    required property ImageCompressController controller

    tool: controller
    title: "Image Compression"
    subtitle: controller.hasPick ? controller.pickedFileName : "No image selected"
    hint: "Choose an image to start compression."
    previewFile: controller.previewFile
    originalText: controller.formatFileSize(controller.originalSize)
    compressedText: controller.formatFileSize(controller.compressedSize)
    amountText: controller.savedPercentText
    progressName: "Compressing the image"

    onAction: controller.pickImage()

    onCompress: controller.compressImage()
    onDownload: controller.downloadImage()
}
