#!/usr/bin/env bash
# A Debian 12 amd64 guest under qemu's software emulation. Its kernel runs 32-bit code, which this kind of
# machine refuses, so the shipped 32-bit programs run there under 32-bit Wine. The image is built once from
# Debian's packages into build/vm32 and reused, with a 32-bit Wine prefix made in it; every boot starts from
# the same image (writes are dropped).
# The checkout is shared with the guest at its own path, so absolute build paths work on both sides.
#
#   guest.sh build              build the image unless it is there and current
#   guest.sh run CMD [ARG...]   boot, run one command in the current folder, power off; the command's output
#                               and exit status come back
#   guest.sh start              boot a guest that serves commands until stopped (one per test run)
#   guest.sh exec CMD [ARG...]  run a command in the started guest, in the current folder
#   guest.sh stop               power the started guest off
#
# VM32_DIR (default build/vm32 in the checkout) holds the image; VM32_INSTANCE (default "tests") names the
# guest that start, exec and stop talk to; VM32_CPUS (default 1) its processors, each a thread of the host: the
# guest's tests took as long with two (349 s with one, 354 s with two, on an idle 2-core machine), and one
# leaves the other core to the suites that run beside them. The image is made as root (mmdebstrap makes the
# tree as root): a user's build goes through sudo for that step alone.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
vm_dir=${VM32_DIR:-$source_dir/build/vm32}
instance=${VM32_INSTANCE:-tests}
boot_timeout=${VM32_BOOT_TIMEOUT:-600}
job_timeout=${VM32_JOB_TIMEOUT:-3600}
cpus=${VM32_CPUS:-1}

# What the guest has: a kernel, both Wines, the X server and tools the dialog test drives, the Russian locale,
# and what the native test drivers (dynamically linked Debian 12 x86_64 programs) need at run time.
packages=(linux-image-amd64 kmod initramfs-tools zstd mount wine wine64 wine32:i386 libwine:i386 fonts-wine
          xvfb xdotool x11-apps imagemagick python3 locales procps libstdc++6 libgcc-s1)

# The guest's init: mounts the share, serves command files dropped in a folder on it, powers off when told.
read -r -d '' guest_init <<'INIT' || true
#!/bin/bash
export PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev 2>/dev/null || true
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /tmp
mount -t tmpfs tmpfs /run
mount -o remount,rw /
for arg in $(cat /proc/cmdline); do
    case $arg in
        vm32.share=*) share=${arg#*=} ;;
        vm32.jobs=*) jobs=${arg#*=} ;;
    esac
done
modprobe 9pnet_virtio && modprobe 9p
mkdir -p "$share"
if mount -t 9p -o trans=virtio,version=9p2000.L,msize=1048576,cache=mmap share "$share"; then
    echo "vm32: ready" >"$jobs/ready.tmp" && mv "$jobs/ready.tmp" "$jobs/ready"
    while [ ! -e "$jobs/stop" ]; do
        for go in "$jobs"/*.go; do
            [ -e "$go" ] || continue
            job=${go%.go}
            rm -f "$go"
            (bash "$job.sh" >"$job.out" 2>&1 </dev/null; echo $? >"$job.rc.tmp"; mv "$job.rc.tmp" "$job.rc") &
        done
        sleep 0.3
    done
    sync
    umount "$share" 2>/dev/null
fi
echo "vm32: powering off"
sync
echo o >/proc/sysrq-trigger
sleep 60
INIT

# How the tree is made; the init is not part of it and is replaced in the image in place.
tree_hooks=(
    --setup-hook='mkdir -p "$1/etc/initramfs-tools/conf.d" "$1/usr/share/initramfs-tools/modules.d"'
    # An initramfs with just what finds the root disk: far quicker to make than one with most modules.
    --setup-hook='echo MODULES=list >"$1/etc/initramfs-tools/conf.d/vm32"'
    --setup-hook='printf "%s\n" virtio_pci virtio_blk ext4 >"$1/usr/share/initramfs-tools/modules.d/vm32"'
    --customize-hook='printf "ru_RU.UTF-8 UTF-8\nen_US.UTF-8 UTF-8\n" >"$1/etc/locale.gen"'
    --customize-hook='chroot "$1" locale-gen >/dev/null'
    --customize-hook='rm -rf "$1"/var/cache/apt/archives/*.deb "$1"/var/lib/apt/lists/*'
)

key_of() { printf '%s\n' "$@" | sha256sum | cut -c1-16; }

# The Debian mirror apt is set up with here; the security suite comes along when it is there.
mirror_sources() {
    local file
    for file in /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list; do
        if [ -f "$file" ] && grep -qE '^[^#]*(URIs:|deb ).*debian' "$file"; then
            echo "$file"; return
        fi
    done
    echo http://deb.debian.org/debian
}

build() {
    local image_key init_key
    image_key=$(key_of "${packages[@]}" "${tree_hooks[@]}")
    init_key=$(key_of "$guest_init")
    if [ ! -f "$vm_dir/image.key" ] || [ "$(cat "$vm_dir/image.key")" != "$image_key" ] \
        || [ ! -f "$vm_dir/root.img" ] || [ ! -f "$vm_dir/vmlinuz" ] || [ ! -f "$vm_dir/initrd.img" ]; then
        build_image "$image_key"
    fi
    if [ "$(cat "$vm_dir/init.key" 2>/dev/null)" != "$init_key" ]; then
        printf '%s\n' "$guest_init" >"$vm_dir/vm32-init"
        # /sbin is a link to usr/sbin in the image, and debugfs follows no links.
        printf '%s\n' "cd /usr/sbin" "rm vm32-init" "write $vm_dir/vm32-init vm32-init" \
            "set_inode_field vm32-init mode 0100755" | debugfs -w -f - "$vm_dir/root.img" >"$vm_dir/debugfs.log" 2>&1
        debugfs -R 'stat /usr/sbin/vm32-init' "$vm_dir/root.img" 2>/dev/null | grep -q 'Mode:  0755' \
            || { echo "vm32: could not put the init into the image" >&2; cat "$vm_dir/debugfs.log" >&2; exit 1; }
        echo "$init_key" >"$vm_dir/init.key"
    fi
    provision
}

build_image() {
    if [ "$(id -u)" -ne 0 ]; then
        # mmdebstrap makes the tree as root: through sudo, as scripts/packages.sh installs the packages. The
        # image is the user's afterwards, like the rest of build/.
        command -v sudo >/dev/null \
            || { echo "guest.sh build: the image is made as root: run as root, or install sudo" >&2; exit 1; }
        # Made by the user, so that build/ above it stays the user's too.
        mkdir -p "$vm_dir"
        sudo env VM32_DIR="$vm_dir" bash "$0" build-image "$1"
        sudo chown -R "$(id -u):$(id -g)" "$vm_dir"
        return
    fi
    echo "vm32: building the guest image in $vm_dir (a few minutes, once)"
    local started=$SECONDS tree=$vm_dir/tree
    mkdir -p "$vm_dir"
    rm -rf "$tree" "$vm_dir/root.img" "$vm_dir/image.key" "$vm_dir/init.key"
    local include
    include=$(IFS=,; echo "${packages[*]}")
    mmdebstrap --variant=apt --architectures=amd64,i386 --include="$include" "${tree_hooks[@]}" \
        bookworm "$tree" "$(mirror_sources)" </dev/null >"$vm_dir/mmdebstrap.log" 2>&1 \
        || { tail -n 40 "$vm_dir/mmdebstrap.log"; exit 1; }
    cp "$(ls "$tree"/boot/vmlinuz-* | sort -V | tail -n 1)" "$vm_dir/vmlinuz"
    cp "$(ls "$tree"/boot/initrd.img-* | sort -V | tail -n 1)" "$vm_dir/initrd.img"
    # Room for the tests' scratch files; the file is sparse.
    local size_mb
    size_mb=$(( $(du -sm "$tree" | cut -f1) + 3072 ))
    mke2fs -q -F -t ext4 -L vm32 -d "$tree" "$vm_dir/root.img" "${size_mb}M"
    rm -rf "$tree"
    echo "$1" >"$vm_dir/image.key"
    echo "vm32: image built in $((SECONDS - started)) s ($(du -sh "$vm_dir/root.img" | cut -f1) used)"
}

# The tests' 32-bit Wine prefix is made once, into the image: making one takes minutes under emulation. It is
# made by the same script the win32 tests run Wine through, filled from guest_wine.env as their CMake fills it.
guest_wine_script() {
    local key value substitutions=(-e "s|@CMAKE_CURRENT_SOURCE_DIR@|$source_dir/tests/windows|g")
    while IFS='=' read -r key value; do
        [[ $key =~ ^[A-Z_]+$ ]] && substitutions+=(-e "s|@$key@|$value|g")
    done <"$source_dir/tests/vm32/guest_wine.env"
    sed "${substitutions[@]}" "$source_dir/tests/windows/wine.sh.in"
}

provision() {
    local key script=$vm_dir/guest-wine.sh
    guest_wine_script >"$script"
    key=$(key_of "$(cat "$vm_dir/image.key")" "$(cat "$script")" "$(cat "$source_dir/tests/windows/prepare_wine.sh")")
    [ "$(cat "$vm_dir/prefix.key" 2>/dev/null)" = "$key" ] && return 0
    echo "vm32: making the 32-bit Wine prefix in the image (a few minutes, once)"
    local started=$SECONDS wine_dir
    wine_dir=$(sed -n 's/^WINE_DIR=//p' "$source_dir/tests/vm32/guest_wine.env")
    rm -f "$vm_dir/prefix.key"
    (
        instance=provision writable=1
        start
        trap stop EXIT
        cd "$source_dir"
        exec_job bash -c "rm -rf '$wine_dir' && bash '$script' --setup && bash '$script' --stop && sync"
    )
    echo "$key" >"$vm_dir/prefix.key"
    echo "vm32: prefix made in $((SECONDS - started)) s"
}

state_dir() { echo "$vm_dir/run-$instance"; }

running() {
    local pid_file
    pid_file=$(state_dir)/qemu.pid
    [ -f "$pid_file" ] && kill -0 "$(cat "$pid_file")" 2>/dev/null
}

start() {
    [ "${writable-}" = 1 ] || build
    local state
    state=$(state_dir)
    if running; then
        echo "vm32: guest '$instance' is already running" >&2; exit 1
    fi
    rm -rf "$state"
    mkdir -p "$state/jobs"
    local started=$SECONDS
    # Detached from our output: ctest waits for every holder of a test's pipe.
    setsid qemu-system-x86_64 -accel tcg,thread=multi -cpu qemu64 -smp "$cpus" -m 3072 \
        -display none -monitor none -serial "file:$state/console.log" -no-reboot \
        -pidfile "$state/qemu.pid" \
        -kernel "$vm_dir/vmlinuz" -initrd "$vm_dir/initrd.img" \
        -append "root=/dev/vda rw rootfstype=ext4 console=ttyS0 panic=1 quiet init=/usr/sbin/vm32-init vm32.share=$source_dir vm32.jobs=$state/jobs" \
        -drive "file=$vm_dir/root.img,if=virtio,format=raw,snapshot=$([ "${writable-}" = 1 ] && echo off || echo on)" \
        -virtfs "local,path=$source_dir,mount_tag=share,security_model=none" \
        </dev/null >"$state/qemu.log" 2>&1 &
    local qemu=$!
    until [ -e "$state/jobs/ready" ]; do
        if ! kill -0 "$qemu" 2>/dev/null; then
            echo "vm32: the guest stopped while booting" >&2
            tail -n 30 "$state/qemu.log" "$state/console.log" >&2; exit 1
        fi
        if grep -qE "Kernel panic|can't access tty|vm32: powering off" "$state/console.log" 2>/dev/null; then
            echo "vm32: the guest did not come up" >&2
            tail -n 30 "$state/console.log" >&2; kill "$qemu"; exit 1
        fi
        if [ $((SECONDS - started)) -gt "$boot_timeout" ]; then
            echo "vm32: the guest did not come up in $boot_timeout s" >&2
            tail -n 30 "$state/console.log" >&2; kill "$qemu"; exit 1
        fi
        sleep 0.5
    done
    echo "vm32: guest '$instance' up in $((SECONDS - started)) s"
}

exec_job() {
    local state
    state=$(state_dir)
    running || { echo "vm32: guest '$instance' is not running (guest.sh start)" >&2; exit 1; }
    local job
    job=$state/jobs/$(date +%s%N)-$$
    {
        printf 'cd %q || exit 125\n' "$PWD"
        printf 'exec'; printf ' %q' "$@"; printf '\n'
    } >"$job.sh"
    : >"$job.go.tmp" && mv "$job.go.tmp" "$job.go"
    local started=$SECONDS
    until [ -e "$job.rc" ]; do
        if ! running; then
            echo "vm32: the guest stopped during the command" >&2
            cat "$job.out" 2>/dev/null; tail -n 30 "$state/console.log" >&2; exit 1
        fi
        if [ $((SECONDS - started)) -gt "$job_timeout" ]; then
            echo "vm32: the command did not finish in $job_timeout s" >&2; cat "$job.out" 2>/dev/null; exit 1
        fi
        sleep 0.2
    done
    local status
    status=$(cat "$job.rc")
    cat "$job.out"
    rm -f "$job.sh" "$job.out" "$job.rc"
    return "$status"
}

stop() {
    local state pid
    state=$(state_dir)
    running || { rm -rf "$state"; return 0; }
    pid=$(cat "$state/qemu.pid")
    : >"$state/jobs/stop"
    local waited=0
    while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 300 ]; do
        sleep 0.2; waited=$((waited + 1))
    done
    kill "$pid" 2>/dev/null || true
    rm -rf "$state"
}

case "${1-}" in
    build) build ;;
    build-image) build_image "$2" ;;  # build's own step, through sudo
    start) start ;;
    exec) shift; exec_job "$@" ;;
    stop) stop ;;
    run)
        shift
        instance=run-$$
        start >&2
        trap stop EXIT
        status=0
        exec_job "$@" || status=$?
        exit "$status"
        ;;
    *) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
esac
