import QtQuick
import Compactra

DesktopDocShell {
    title: "Image Compression"
    subtitle: "No image selected"
    actionLabel: "Choose File"
    actionIcon: "upload_file"

    EmptyToolBody {
        hint: "Choose an image to start compression."
    }
}
