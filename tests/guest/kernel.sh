# Sourced by a test machine's run-guest.sh (bash), after run-common.sh: the kernel package
# that linux-image-amd64 names, unpacked into $kernel_dir once (the kernel, modules.builtin
# and the modules below the folders the caller names), never installed, wherever the package
# keeps its modules (/lib/modules, or /usr/lib/modules with a merged /usr); then the module
# files by name and their load order with dependencies first (the package has no
# modules.dep), where a module built into the kernel needs no file.
# shellcheck shell=bash disable=SC2154 # cache, kernel_dir: the caller's

# Unpacks the kernel and the modules below the kernel folders $@ (drivers/hid, ...).
fetch_kernel() {
    local package work vmlinuz offset folder wanted=()
    for folder in "$@"; do
        wanted+=("*/modules/*/kernel/$folder/*")
    done
    package=$(apt-cache depends linux-image-amd64 2>/dev/null |
        awk '/Depends: linux-image-[0-9]/ { print $2; exit }')
    if [ -z "$package" ]; then
        apt-get update -qq >/dev/null 2>&1 || true
        package=$(apt-cache depends linux-image-amd64 2>/dev/null |
            awk '/Depends: linux-image-[0-9]/ { print $2; exit }')
    fi
    [ -n "$package" ] || return 1
    work=$(mktemp -d "$cache/fetch.XXXXXX")
    if ! (cd "$work" && apt-get download "$package" >/dev/null 2>&1); then
        apt-get update -qq >/dev/null 2>&1 || true
        (cd "$work" && apt-get download "$package" >/dev/null 2>&1) || { rm -rf "$work"; return 1; }
    fi
    mkdir "$work/root"
    dpkg-deb --fsys-tarfile "$work"/*.deb | tar -x -C "$work/root" --wildcards \
        './boot/vmlinuz-*' '*/modules/*/modules.builtin' "${wanted[@]}" 2>/dev/null || true
    vmlinuz=$(ls "$work"/root/boot/vmlinuz-* 2>/dev/null | head -1)
    [ -n "$vmlinuz" ] || { rm -rf "$work"; return 1; }
    # busybox's insmod takes plain .ko files only; Debian 13 ships them xz-compressed.
    find "$work/root" -name '*.ko.xz' -exec xz -d {} + &&
        find "$work/root" -name '*.ko.zst' -exec zstd -q -d --rm {} + &&
        find "$work/root" -name '*.ko.gz' -exec gzip -d {} + || { rm -rf "$work"; return 1; }
    rm -rf "$kernel_dir" && mkdir -p "$kernel_dir/modules"
    find "$work/root" -path '*/modules/*' \( -name '*.ko' -o -name modules.builtin \) \
        -exec mv -t "$kernel_dir/modules" {} +
    # QEMU boots the ELF kernel inside the compressed image directly, which saves seconds.
    offset=$(LC_ALL=C grep -obUaP '\xfd7zXZ\x00' "$vmlinuz" | head -1 | cut -d: -f1 || true)
    if [ -n "$offset" ]; then
        # xz stops with an error at the data after the stream; what it wrote is whole.
        tail -c +$((offset + 1)) "$vmlinuz" | xz -dc >"$kernel_dir/vmlinux.part" 2>/dev/null || true
        if head -c 4 "$kernel_dir/vmlinux.part" | grep -q ELF; then
            mv "$kernel_dir/vmlinux.part" "$kernel_dir/kernel"
        fi
    fi
    rm -f "$kernel_dir/vmlinux.part"
    [ -f "$kernel_dir/kernel" ] || cp "$vmlinuz" "$kernel_dir/kernel"
    rm -rf "$work"
    touch "$kernel_dir/ready"
}

# Fetches the kernel (see fetch_kernel) unless the cache has it; skips when it cannot.
guest_kernel() {
    exec 9>"$cache/.lock"
    flock 9
    if [ ! -f "$kernel_dir/ready" ]; then
        echo "fetching the kernel package ..."
        fetch_kernel "$@" || skip "the kernel package (linux-image-amd64) cannot be fetched"
        echo "kernel ready after $(elapsed)"
    fi
}

# module_file := the module files by name; builtin := the modules built into the kernel.
guest_index_modules() {
    local file name
    declare -gA module_file placed
    while IFS= read -r file; do
        name=${file##*/}
        name=${name%.ko}
        module_file[${name//-/_}]=$file
    done < <(find "$kernel_dir/modules" -name '*.ko')
    builtin=$(sed 's,.*/,,; s,\.ko$,,; s,-,_,g' "$kernel_dir/modules/modules.builtin" 2>/dev/null || true)
    order=()
}

# Adds the module $1 to order after what it depends on, each once; false when the package
# has it neither as a file nor built in.
place() {
    local name=${1//-/_} dep
    [ -n "${placed[$name]:-}" ] && return 0
    placed[$name]=1
    if [ -z "${module_file[$name]:-}" ]; then
        grep -qx "$name" <<<"$builtin" && return 0
        echo "module $name not in the kernel package" >&2
        return 1
    fi
    for dep in $(tr '\0' '\n' <"${module_file[$name]}" | sed -n 's/^depends=//p' | tr ',' ' '); do
        place "$dep"
    done
    order+=("$name")
}
