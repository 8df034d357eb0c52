pragma Singleton
import QtQuick

// Our outlined icons, drawn as strokes on a 24 px grid in SVG path syntax: an outline
// and, for fine detail such as lettering, a thinner stroke. The names are those of the
// Material glyphs they stand for.
QtObject {
    readonly property var shapes: ({
        "image": ["M5 4h14a1 1 0 0 1 1 1v14a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V5a1 1 0 0 1 1-1z M4 16.5l4.5-4.5 4 4 2.5-2.5 5 5 M15.5 7.5a1.5 1.5 0 1 0 0.01 0z",
                ""],
        "picture_as_pdf": ["M8 3h11a1 1 0 0 1 1 1v11a1 1 0 0 1-1 1H8a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1z M4 7v12a1 1 0 0 0 1 1h12",
                "M9.6 12.6V6.4h1.1a1.5 1.5 0 0 1 0 3H9.6 M13.1 12.6V6.4h0.5a2.1 3.1 0 0 1 0 6.2z M16.7 12.6V6.4h1.9 M16.7 9.4h1.5"],
        "description": ["M6 3h8l5 5v12a1 1 0 0 1-1 1H6a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1z M14 3v5h5 M8.5 13h7 M8.5 17h7",
                ""],
        "table_chart": ["M4 5a1 1 0 0 1 1-1h14a1 1 0 0 1 1 1v14a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1z M4 9.5h16 M4 14.8h16 M10 9.5V20",
                ""],
        "grid_on": ["M4 5a1 1 0 0 1 1-1h14a1 1 0 0 1 1 1v14a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1z M4 9.33h16 M4 14.67h16 M9.33 4v16 M14.67 4v16",
                ""],
        "slideshow": ["M4 5a1 1 0 0 1 1-1h14a1 1 0 0 1 1 1v14a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1z M10 8.5v7l5.5-3.5z",
                ""],
        "article": ["M4 5a1 1 0 0 1 1-1h14a1 1 0 0 1 1 1v14a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1z M8 8.5h8 M8 12h8 M8 15.5h5",
                ""],
        "folder": ["M3 7a2 2 0 0 1 2-2h4.2l2 2H19a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z",
                ""],
        "folder_zip": ["M3 7a2 2 0 0 1 2-2h4.2l2 2H19a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z M15 7v1.5 M15 10.5v1 M13.6 13.2h2.8v3h-2.8z",
                ""],
        "settings": ["M9.71 4.96 L9.76 2.67 L14.24 2.67 L14.29 4.96 L15.36 5.41 L17.02 3.81 L20.19 6.98 L18.59 8.64 L19.04 9.71 L21.33 9.76 L21.33 14.24 L19.04 14.29 L18.59 15.36 L20.19 17.02 L17.02 20.19 L15.36 18.59 L14.29 19.04 L14.24 21.33 L9.76 21.33 L9.71 19.04 L8.64 18.59 L6.98 20.19 L3.81 17.02 L5.41 15.36 L4.96 14.29 L2.67 14.24 L2.67 9.76 L4.96 9.71 L5.41 8.64 L3.81 6.98 L6.98 3.81 L8.64 5.41 Z M12 9a3 3 0 1 0 0.01 0z",
                ""],
        "upload_file": ["M6 3h8l5 5v12a1 1 0 0 1-1 1H6a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1z M14 3v5h5 M12 18v-6.5 M9.2 14l2.8-2.8 2.8 2.8",
                ""],
        "info": ["M12 3a9 9 0 1 0 0.01 0z M12 11v5.5 M12 7.6v0.01",
                ""],
        "help": ["M12 3a9 9 0 1 0 0.01 0z M9.4 9.3a2.7 2.7 0 1 1 3.9 2.4c-0.8 0.4-1.3 1-1.3 1.9v0.6 M12 17v0.01",
                ""],
        "support_agent": ["M12 7.5a3.5 3.5 0 1 0 0.01 0z M5 12V11a7 7 0 0 1 14 0v1 M5 11.5h1v4H5a1 1 0 0 1-1-1v-2a1 1 0 0 1 1-1z M19 11.5h-1v4h1a1 1 0 0 0 1-1v-2a1 1 0 0 0-1-1z M18.5 15.5c0 1.6-1.2 2.5-3 2.5H13 M6.5 21c0.8-2 3-3 5.5-3",
                ""],
        "privacy_tip": ["M12 3l7 3v5c0 4.6-3 8.6-7 10-4-1.4-7-5.4-7-10V6z M12 11v5 M12 7.8v0.01",
                ""]
    })

    function outline(name: string): string {
        return shapes[name] ? shapes[name][0] : ""
    }
    function detail(name: string): string {
        return shapes[name] ? shapes[name][1] : ""
    }
}
