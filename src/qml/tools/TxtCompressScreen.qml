import QtQuick
import Compactra

DesktopDocShell {
    title: "Text Compression"
    subtitle: "No file selected"
    actionLabel: "Open File"
    actionIcon: "upload_file"

    EmptyToolBody {
        hint: "Select a TXT file to compact whitespace."
    }
}
