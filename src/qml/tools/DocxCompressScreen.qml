import QtQuick
import Compactra

DesktopDocShell {
    title: "Word Compression"
    subtitle: "No file selected"
    actionLabel: "Open File"
    actionIcon: "upload_file"

    EmptyToolBody {
        hint: "Select a DOCX file to compress."
    }
}
