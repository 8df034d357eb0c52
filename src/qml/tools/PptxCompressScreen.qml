import QtQuick
import Compactra

DesktopDocShell {
    title: "PowerPoint Compression"
    subtitle: "No file selected"
    actionLabel: "Open File"
    actionIcon: "upload_file"

    EmptyToolBody {
        hint: "Select a PPTX file to compress."
    }
}
