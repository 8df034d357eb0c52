import QtQuick
import QtQuick.Layouts
import Compactra

// Eight questions, each opened and closed on its own; all start closed.
InfoPage {
    id: screen

    component FaqItem: PressableTile {
        id: item

        required property string question
        required property string answer
        // Open, with the answer shown. Assistive technology meets an expandable button
        // that says whether it is open, not a box that is checked; the open answer is
        // its description.
        property bool expanded: false

        Layout.fillWidth: true
        text: question
        padding: 18
        Accessible.role: Accessible.Button
        Accessible.description: expanded ? answer : ""
        Expandable.expanded: expanded
        onClicked: expanded = !expanded

        contentItem: ColumnLayout {
            spacing: 10

            RowLayout {
                Layout.fillWidth: true
                spacing: 12

                InfoText {
                    objectName: "faqQuestion"
                    text: item.question
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: AppTheme.inkOnSurface
                }
                AppIcon {
                    name: item.expanded ? "expand_less" : "expand_more"
                    color: item.expanded ? AppTheme.primary : AppTheme.inkOnSurfaceVariant
                }
            }
            InfoText {
                objectName: "faqAnswer"
                visible: item.expanded
                text: item.answer
                lineHeight: 1.4
            }
        }
    }

    title: "FAQ"

    InfoCard {
        padding: 28

        IconBadge {
            Layout.alignment: Qt.AlignHCenter
            iconName: "help"
            iconSize: 30
        }
        InfoText {
            Layout.topMargin: 6
            text: "Frequently Asked Questions"
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 22
            font.weight: Font.Bold
            color: AppTheme.inkOnSurface
        }
        InfoText {
            text: "Find answers to common questions about file compression, privacy, storage and application features."
            horizontalAlignment: Text.AlignHCenter
        }
    }

    FaqItem {
        question: "What file formats can I compress with this app?"
        answer: "The app supports compression for a variety of common file formats, including images (JPEG, PNG, WEBP), videos (MP4, MKV), audio files (MP3, WAV), and PDF documents."
    }
    FaqItem {
        question: "Will compressing files decrease their visual or audio quality?"
        answer: "The app uses optimization methods designed to reduce file size while retaining a high level of detail. You can customize compression settings to achieve the right balance between quality and file size."
    }
    FaqItem {
        question: "Are my files secure and private?"
        answer: "Yes. All file processing and compression tasks are performed entirely on your device. Your files are never uploaded to external servers during compression."
    }
    FaqItem {
        question: "Does the app require an internet connection?"
        answer: "No. The core compression features work completely offline. Internet access is only required when sharing files using external applications or accessing online resources."
    }
    FaqItem {
        question: "Where are my compressed files saved?"
        answer: "Compressed files are stored in your device's local storage. You can access them directly from the application's output section or through your device's file manager."
    }
    FaqItem {
        question: "Is there a limit on the file size I can compress?"
        answer: "There is no strict application-imposed limit. However, performance while compressing very large files depends on your device's available storage, memory, and processing capabilities."
    }
    FaqItem {
        question: "Are there any hidden charges or subscription fees?"
        answer: "No. The core compression tools provided by the application are free to use. Any premium offerings, if available, will always be clearly communicated within the application."
    }
    FaqItem {
        question: "How can I report a bug or suggest a new feature?"
        answer: "You can contact our support team through the email address provided in the Support or About Us section of the application. We value your feedback and continuously work to improve the user experience."
    }
}
