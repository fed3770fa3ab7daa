# log_shows_connected LOG: whether the program's log file shows the virtual board connected:
# its reply to the API level request, the last step of the handshake, and a status reply of
# the poll that follows. Dump entries are "HH@c -", 16 to a line; the line ends are taken out
# before matching.
log_shows_connected() {
    local stream
    stream=$(LC_ALL=C tr -d '\r\n\0' 2>/dev/null <"$1")
    LC_ALL=C grep -aqE 'FF@.{1,2} -FF@.{1,2} -F3@.{1,2} -' <<<"$stream" &&
        LC_ALL=C grep -aqE 'FF@.{1,2} -FF@.{1,2} -23@# -' <<<"$stream"
}
