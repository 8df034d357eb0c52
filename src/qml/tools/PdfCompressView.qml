import QtQuick
import Compactra

DesktopDocShell {
    title: "PDF Compression"
    subtitle: "No PDF selected"
    actionLabel: "Choose File"
    actionIcon: "upload_file"

    EmptyToolBody {
        hint: "Choose a PDF to start compression."
    }
}
