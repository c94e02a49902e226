// A slow medium for the bench: serves a folder read-only through FUSE as a
// DVD drive or a USB stick would, and logs every read it served.
//
//   slow_medium SOURCE MOUNTPOINT -o seek_ms=100,mb_per_s=10,log=FILE[,layout=FILE] [-f]
//
// - Every read waits for the drive: a seek, unless the read continues where
//   the previous one ended (a drive reading on does not seek again; a short
//   skip forward costs the time to read over it, when that is less than a
//   seek), then the transfer at the given throughput. Reads are served one at
//   a time in the order they come, as one head or one USB 2 link does.
// - Where the previous read ended is taken in one of two ways. By default
//   each file is a place of its own: a read continues only a read of the same
//   file. With `layout=FILE` the files lie where a disc image puts them: each
//   line of FILE is "<byte address> <path>" (the path as served, from "/"),
//   a file's bytes lie in order from its address, and a read continues the
//   previous one when it starts where that ended on the disc, whichever the
//   file; a file the layout does not name is a place of its own.
// - Files show as 0644 and folders as 0755, enforced by the kernel
//   (default_permissions), as a desktop mounts a stick without execute bits:
//   a program on it starts only through the dynamic loader.
// - The kernel's page cache starts empty at each mount and then keeps what was
//   read, across opens, as it does for a real medium; `-o no_cache` serves
//   every read from the medium instead (direct I/O).
// - Each read is logged as one line:
//   "<end, CLOCK_MONOTONIC seconds> <path> <offset> <size> <wait ms>
//    <seek ms> <drive busy ms>": the wait includes reads queued before it;
//   the seek and the busy time (seek and transfer) are this read's own.
// seek_ms=0,mb_per_s=0 serves at the speed of the disk beneath.

#define FUSE_USE_VERSION 35
#define _GNU_SOURCE

#include <fuse.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

struct options {
    double seek_ms;
    double mb_per_s;
    char* log;
    char* layout;
    int no_cache;
};

static struct options options = { 0, 0, NULL, NULL, 0 };
static int source_fd = -1;
static FILE* log_file;

// The drive: when it is free again, and where its last read ended.
static pthread_mutex_t drive_lock = PTHREAD_MUTEX_INITIALIZER;
static double drive_free_at;
static unsigned long long last_inode;
static off_t last_end = -1;
// The layout's files: where each starts on the disc.
struct placed_file {
    char* path;
    long long address;
};
static struct placed_file* layout;
static size_t layout_count;
// Where the previous read ended on the disc; -1 when it was of a file the
// layout does not place.
static long long last_address_end = -1;

#define OPTION(t, p) { t, offsetof(struct options, p), 1 }
static const struct fuse_opt option_spec[] = {
    OPTION("seek_ms=%lf", seek_ms),
    OPTION("mb_per_s=%lf", mb_per_s),
    OPTION("log=%s", log),
    OPTION("layout=%s", layout),
    OPTION("no_cache", no_cache),
    FUSE_OPT_END
};

static double now_seconds(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void sleep_until(double when)
{
    struct timespec t;
    t.tv_sec = (time_t)when;
    t.tv_nsec = (long)((when - (double)t.tv_sec) * 1e9);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, NULL) == EINTR) { }
}

// FUSE paths start with "/"; the source folder is opened once, so paths are
// taken relative to it.
static const char* relative(const char* path)
{
    return path[1] ? path + 1 : ".";
}

// The file's address on the disc, or -1 when no layout places it.
static long long address_of(const char* path)
{
    for (size_t i = 0; i < layout_count; ++i) {
        if (strcmp(layout[i].path, path) == 0)
            return layout[i].address;
    }
    return -1;
}

static int read_layout(const char* name)
{
    FILE* file = fopen(name, "r");
    if (!file) {
        perror(name);
        return -1;
    }
    char line[4096];
    while (fgets(line, sizeof line, file)) {
        line[strcspn(line, "\n")] = 0;
        char* space = strchr(line, ' ');
        if (!space)
            continue;
        *space = 0;
        struct placed_file* grown = realloc(layout, (layout_count + 1) * sizeof *layout);
        if (!grown) {
            fclose(file);
            return -1;
        }
        layout = grown;
        layout[layout_count].address = atoll(line);
        layout[layout_count].path = strdup(space + 1);
        ++layout_count;
    }
    fclose(file);
    return 0;
}

static void* medium_init(struct fuse_conn_info* conn, struct fuse_config* config)
{
    // The kernel drops the rest of a readahead while FUSE counts more than
    // congestion_threshold requests in flight (12 by default); a block device
    // queues them all. Since every request here waits for the drive, the
    // defaults would turn one long read into scattered ones.
    conn->max_background = 1024;
    conn->congestion_threshold = 1024;
    config->use_ino = 1;
    if (options.no_cache) {
        config->direct_io = 1;
    } else {
        // Keep what was read across opens, as the page cache of a real
        // medium's file system does.
        config->kernel_cache = 1;
    }
    return NULL;
}

static void show_as_visitor(struct stat* info)
{
    info->st_mode = (info->st_mode & S_IFMT) | (S_ISDIR(info->st_mode) ? 0755 : 0644);
    info->st_uid = 0;
    info->st_gid = 0;
}

static int medium_getattr(const char* path, struct stat* info, struct fuse_file_info* file)
{
    (void)file;
    if (fstatat(source_fd, relative(path), info, AT_SYMLINK_NOFOLLOW) != 0)
        return -errno;
    show_as_visitor(info);
    return 0;
}

static int medium_readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset,
    struct fuse_file_info* file, enum fuse_readdir_flags flags)
{
    (void)offset;
    (void)file;
    (void)flags;
    int fd = openat(source_fd, relative(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    DIR* folder = fdopendir(fd);
    if (!folder) {
        close(fd);
        return -errno;
    }
    struct dirent* entry;
    while ((entry = readdir(folder)) != NULL) {
        struct stat info;
        memset(&info, 0, sizeof info);
        info.st_ino = entry->d_ino;
        info.st_mode = (mode_t)(DTTOIF(entry->d_type));
        if (fill(buffer, entry->d_name, &info, 0, 0))
            break;
    }
    closedir(folder);
    return 0;
}

static int medium_open(const char* path, struct fuse_file_info* file)
{
    if ((file->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    int fd = openat(source_fd, relative(path), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    file->fh = (uint64_t)fd;
    return 0;
}

static int medium_read(const char* path, char* buffer, size_t size, off_t offset, struct fuse_file_info* file)
{
    ssize_t count = pread((int)file->fh, buffer, size, offset);
    if (count < 0)
        return -errno;
    struct stat info;
    fstat((int)file->fh, &info);

    double asked = now_seconds();
    pthread_mutex_lock(&drive_lock);
    double cost = 0;
    // Reading on costs no seek; a short skip forward in the same file costs
    // the time to read over it, when that is less than a seek.
    double seek = options.seek_ms / 1000.0;
    long long address = address_of(path);
    // How far forward of where the previous read ended this one starts; -1
    // when it does not lie ahead on the same track.
    long long ahead = -1;
    if (address >= 0) {
        if (last_address_end >= 0 && address + offset >= last_address_end)
            ahead = address + offset - last_address_end;
    } else if (last_address_end < 0 && last_inode == (unsigned long long)info.st_ino && offset >= last_end) {
        ahead = offset - last_end;
    }
    if (ahead >= 0 && options.mb_per_s > 0) {
        double over = (double)ahead / (options.mb_per_s * 1e6);
        if (over < seek)
            seek = over;
    }
    cost += seek;
    if (options.mb_per_s > 0)
        cost += (double)count / (options.mb_per_s * 1e6);
    double busy = cost;
    double start = drive_free_at > asked ? drive_free_at : asked;
    double done = start + cost;
    drive_free_at = done;
    last_inode = (unsigned long long)info.st_ino;
    last_end = offset + count;
    last_address_end = address >= 0 ? address + offset + count : -1;
    pthread_mutex_unlock(&drive_lock);

    sleep_until(done);
    if (log_file) {
        // One line a read, written whole.
        flockfile(log_file);
        fprintf(log_file, "%.6f %s %lld %zd %.3f %.3f %.3f\n", now_seconds(), path, (long long)offset, count,
            (now_seconds() - asked) * 1000.0, seek * 1000.0, busy * 1000.0);
        fflush(log_file);
        funlockfile(log_file);
    }
    return (int)count;
}

static int medium_release(const char* path, struct fuse_file_info* file)
{
    (void)path;
    close((int)file->fh);
    return 0;
}

static int medium_opendir(const char* path, struct fuse_file_info* file)
{
    (void)file;
    struct stat info;
    if (fstatat(source_fd, relative(path), &info, 0) != 0)
        return -errno;
    return S_ISDIR(info.st_mode) ? 0 : -ENOTDIR;
}

static int medium_statfs(const char* path, struct statvfs* info)
{
    (void)path;
    if (fstatvfs(source_fd, info) != 0)
        return -errno;
    return 0;
}

static const struct fuse_operations operations = {
    .init = medium_init,
    .getattr = medium_getattr,
    .readdir = medium_readdir,
    .open = medium_open,
    .read = medium_read,
    .release = medium_release,
    .opendir = medium_opendir,
    .statfs = medium_statfs,
};

int main(int argc, char* argv[])
{
    struct fuse_args args = FUSE_ARGS_INIT(argc, argv);
    if (fuse_opt_parse(&args, &options, option_spec, NULL) != 0)
        return 1;
    // The first free argument is the source folder; the rest go to FUSE.
    if (args.argc < 3 || args.argv[1][0] == '-') {
        fprintf(stderr, "usage: %s SOURCE MOUNTPOINT [-o seek_ms=N,mb_per_s=N,log=FILE,layout=FILE,no_cache] [-f]\n", argv[0]);
        return 1;
    }
    source_fd = open(args.argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (source_fd < 0) {
        perror(args.argv[1]);
        return 1;
    }
    for (int i = 1; i + 1 < args.argc; ++i)
        args.argv[i] = args.argv[i + 1];
    args.argc -= 1;
    if (options.layout && read_layout(options.layout) != 0)
        return 1;
    if (options.log) {
        log_file = fopen(options.log, "a");
        if (!log_file) {
            perror(options.log);
            return 1;
        }
    }
    // One thread serves the requests in the order the kernel queued them, as
    // a drive takes its queue; threads would take them in a shuffled order.
    fuse_opt_add_arg(&args, "-s");
    fuse_opt_add_arg(&args, "-oro,default_permissions,fsname=slow_medium,subtype=slow_medium");
    int status = fuse_main(args.argc, args.argv, &operations, NULL);
    fuse_opt_free_args(&args);
    return status;
}
