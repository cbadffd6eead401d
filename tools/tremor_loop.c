/* The bare Tremor decode loop the decode benchmark compares tuneloft-render with: ov_read over a
   whole Ogg Vorbis file into a small buffer, nothing else. tuneloft-tremor-loop FILE */
#include <stdio.h>

#include <tremor/ivorbisfile.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: tuneloft-tremor-loop FILE\n");
        return 2;
    }
    FILE* f = fopen(argv[1], "rb");
    OggVorbis_File vf;
    if (!f || ov_open(f, &vf, NULL, 0) < 0) {
        fprintf(stderr, "tuneloft-tremor-loop: cannot open %s\n", argv[1]);
        if (f)
            fclose(f);
        return 1;
    }
    char buffer[8192];
    int link;
    long n;
    unsigned long long bytes = 0;
    while ((n = ov_read(&vf, buffer, sizeof buffer, &link)) != 0)
        if (n > 0)
            bytes += (unsigned long long)n;
    ov_clear(&vf);
    printf("%llu bytes\n", bytes);
    return 0;
}
