"""Dithers every picture of a folder on a Dask cluster: one task per picture, each one read,
halftoned and written by a worker, so a batch larger than one machine spreads over many.

    python3 dither_folder_dask.py IN_DIR OUT_DIR [--method atkinson] [--workers 4]
    python3 dither_folder_dask.py IN_DIR OUT_DIR --scheduler tcp://scheduler:8786

Without --scheduler it starts a local cluster of worker processes on this machine."""
import argparse
import os
import sys

from dask.distributed import Client, LocalCluster, as_completed

import bmpdither

FORMATS = bmpdither.formats()
PICTURES = tuple(e for f in FORMATS.values() if f.reads for e in f.extensions)
WRITTEN = {name: f.output_extensions[0] for f in FORMATS.values() if f.writes for name in (f.key,) + f.aliases}


def dither_one(src, dst, options):
    """Runs on a worker: returns (src, None) or (src, the reason it failed)."""
    try:
        bmpdither.dither_file(src, dst, **options)
        return src, None
    except bmpdither.Error as e:
        return src, e.reason


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("input_dir")
    p.add_argument("output_dir")
    p.add_argument("--method", default=None)
    p.add_argument("--format", default="bmp", type=str.lower, help="output format and extension: " +
                   ", ".join(f.key for f in FORMATS.values() if f.writes))
    p.add_argument("--workers", type=int, default=2, help="local cluster: worker processes")
    p.add_argument("--scheduler", default=None, help="address of a running Dask scheduler")
    args = p.parse_args(argv)
    if args.format not in WRITTEN:
        p.error(f"cannot write {args.format} files")
    ext = WRITTEN[args.format]

    names = sorted(n for n in os.listdir(args.input_dir) if n.lower().endswith(PICTURES))
    os.makedirs(args.output_dir, exist_ok=True)
    options = {"method": args.method, "format": args.format}

    cluster = None
    if args.scheduler:
        client = Client(args.scheduler)
    else:
        # one thread per worker: the engine itself runs without the GIL
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    failed = 0
    try:
        futures = [client.submit(dither_one, os.path.join(args.input_dir, n),
                                 os.path.join(args.output_dir, os.path.splitext(n)[0] + ext), options,
                                 pure=False) for n in names]
        for future in as_completed(futures):
            src, reason = future.result()
            if reason is not None:
                failed += 1
                print(f"dither_folder_dask.py: {src}: {reason}", file=sys.stderr)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    print(f"{len(names) - failed} of {len(names)} pictures dithered into {args.output_dir}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
