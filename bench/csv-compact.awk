# The CSV tool's compaction in awk, the peer of `compactra-cli csv`: run with the
# file twice (the first pass finds the last column in use) and -F,.
function trim(s) { gsub(/^[ \t\r]+|[ \t\r]+$/, "", s); return s }
NR == FNR {
  if ($0 ~ /^[ \t\r]*$/) next
  for (i = NF; i > last; i--) if (trim($i) != "") { last = i; break }
  next
}
$0 ~ /^[ \t\r]*$/ { next }
{
  line = ""; any = 0
  for (i = 1; i <= last; i++) {
    c = i <= NF ? trim($i) : ""
    if (c != "") any = 1
    line = line (i > 1 ? "," : "") c
  }
  if (any) printf "%s%s", (n++ ? "\n" : ""), line
}
