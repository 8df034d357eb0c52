import QtQuick
import Compactra

DesktopDocShell {
    title: "Folder Compression"
    subtitle: "No folder selected"
    actionLabel: "Pick Folder"
    actionIcon: "folder_open"

    EmptyToolBody {
        hint: "Select a folder to compress."
    }
}
