# Sourced by the Wine tests: copies the build's Wine prefix TEMPLATE to DEST.
# The build's prefix may be in use by a test beside this one, and Wine saves
# its registry through temporary files that can vanish under cp.
copy_wine_prefix() {
    local template=$1 dest=$2 try
    for try in 1 2 3; do
        rm -rf "$dest"
        cp -a "$template" "$dest" 2>/dev/null && return 0
        sleep 1
    done
    echo "cannot copy the Wine prefix $template" >&2
    return 1
}
